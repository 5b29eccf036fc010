// Ground-shadow pass: deepens the blurred shadow (slot 1) where the sharp
// combined shadow (slot 0) lies, so the core stays dark while the edges
// soften.
common {
  uniform mat4 WorldViewProjectionMatrix;
  uniform sampler2D Sampler_First;
  uniform sampler2D Sampler_Second;
}

vertex PostVS {
  layout(location = 0) in vec3 inPosition;
  layout(location = 3) in vec2 inTexCoord;
  out vec2 texCoord;
  void main() {
    gl_Position = WorldViewProjectionMatrix * vec4(inPosition, 1.0);
    texCoord = inTexCoord;
  }
}

fragment PostFS {
  in vec2 texCoord;
  out vec4 result;
  void main() {
    float sharp = texture(Sampler_First, texCoord).r;
    float soft = texture(Sampler_Second, texCoord).r;
    float light = soft * mix(1.0, sharp, 0.4);
    result = vec4(light, light, light, 1.0);
  }
}

sampler Sampler_First {
  MinFilter = Point;
  MagFilter = Point;
  AddressU = Clamp;
  AddressV = Clamp;
}

sampler Sampler_Second {
  MinFilter = Point;
  MagFilter = Point;
  AddressU = Clamp;
  AddressV = Clamp;
}

technique Main {
  pass P0 {
    VertexProgram = PostVS;
    FragmentProgram = PostFS;
    ZEnable = false;
    ZWriteEnable = false;
  }
}
