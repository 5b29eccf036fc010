// Ground-shadow pass: a vertical blur of the light value in slot 0, taps
// BlurStep.x texels apart.
common {
  uniform mat4 WorldViewProjectionMatrix;
  uniform sampler2D Sampler_First;
  uniform vec4 BlurStep;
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
    // Seven taps of a Gaussian, BlurStep.x texels apart on a 256-texel target.
    const float weights[4] = float[4](0.2270, 0.1945, 0.1216, 0.0540);
    vec2 offset = vec2(0.0, 1.0) * BlurStep.x / 256.0;
    vec4 sum = texture(Sampler_First, texCoord) * weights[0];
    for (int i = 1; i < 4; ++i) {
      sum += texture(Sampler_First, texCoord + offset * float(i)) * weights[i];
      sum += texture(Sampler_First, texCoord - offset * float(i)) * weights[i];
    }
    result = vec4(sum.rgb / 0.9672, 1.0);
  }
}

sampler Sampler_First {
  MinFilter = Linear;
  MagFilter = Linear;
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
