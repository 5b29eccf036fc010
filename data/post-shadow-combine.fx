// Ground-shadow pass: turns the silhouettes drawn from above (alpha 1 where
// something stands, on transparent black) into a light value: 1 where the
// sun reaches the ground, darker under anything in either input.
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
    float cover = max(texture(Sampler_First, texCoord).a, texture(Sampler_Second, texCoord).a);
    float light = 1.0 - 0.6 * clamp(cover, 0.0, 1.0);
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
